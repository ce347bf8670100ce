import type { ReactNode } from "react";
import { Clock3, LockKeyhole, ShieldCheck } from "lucide-react";

export interface SettingRowProps {
  icon: ReactNode;
  title: string;
  body: string;
  value: string;
}

export function SettingRow({ icon, title, body, value }: SettingRowProps) {
  return (
    <div className="setting-row">
      <span className="setting-row__icon">{icon}</span>
      <div>
        <strong>{title}</strong>
        <p>{body}</p>
      </div>
      <span className="setting-value">{value}</span>
    </div>
  );
}

export function SettingsPage() {
  return (
    <div className="page simple-page">
      <div className="page-heading">
        <div>
          <div className="eyebrow">Settings</div>
          <h1>Your safety rules</h1>
          <p>Conservative defaults for this first version.</p>
        </div>
      </div>
      <section className="settings-card">
        <SettingRow
          icon={<Clock3 size={19} />}
          title="Recent-file protection"
          body="Files changed in the last 30 days are left out of suggestions."
          value="30 days"
        />
        <SettingRow
          icon={<ShieldCheck size={19} />}
          title="Safe cleanup destination"
          body="Always use Recycle Bin or Trash. Permanent deletion is disabled."
          value="Always on"
        />
        <SettingRow
          icon={<LockKeyhole size={19} />}
          title="Private analysis"
          body="File contents and fingerprints stay on this computer."
          value="On-device"
        />
      </section>
    </div>
  );
}
