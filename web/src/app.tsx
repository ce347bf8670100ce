import { useEffect, useState } from "react";

interface HostBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __QUILLMERE_BRIDGE__?: HostBridge;
  }
}

// Placeholder page: shows one bridge answer until the real interface lands.
export function App() {
  const [answer, setAnswer] = useState("waiting for the host");
  useEffect(() => {
    const bridge = window.__QUILLMERE_BRIDGE__;
    if (!bridge) {
      setAnswer("no desktop host");
      return;
    }
    bridge.invoke("google_drive_status", {}).then(
      (value) => setAnswer(`ok: ${JSON.stringify(value)}`),
      (error: unknown) => setAnswer(`error: ${String(error)}`),
    );
  }, []);
  return (
    <main>
      <h1>Quillmere</h1>
      <p data-testid="bridge-answer">{answer}</p>
    </main>
  );
}
