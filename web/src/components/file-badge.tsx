import { FileText } from "lucide-react";
import { fileTypeLabel } from "../lib/format";

function toneClass(label: string): string {
  if (label === "PDF") return "file-badge--pdf";
  if (label === "EXE" || label === "ZIP") return "file-badge--archive";
  if (label === "MP4") return "file-badge--video";
  return "file-badge--doc";
}

export interface FileBadgeProps {
  name: string;
  mimeType?: string;
}

export function FileBadge({ name, mimeType }: FileBadgeProps) {
  const label = fileTypeLabel(name, mimeType);
  return (
    <span className={`file-badge ${toneClass(label)}`}>
      <FileText size={19} />
      <small>{label}</small>
    </span>
  );
}
