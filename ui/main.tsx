import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";

// First page: proves the bridge until the real interface lands.
type Bridge = {
  invoke(cmd: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
};
const bridge = (window as unknown as { __TESSARAY__?: Bridge }).__TESSARAY__;
const MENU_EVENTS = [
  "menu:file/open_kmz",
  "menu:view/command_palette",
  "menu:help/documentation",
  "menu:help/report_issue",
  "menu:help/check_for_updates",
  "menu:help/about",
];

function App() {
  const [info, setInfo] = useState<string>("…");
  const [events, setEvents] = useState<string[]>([]);
  useEffect(() => {
    if (!bridge) {
      setInfo("not inside the shell");
      return;
    }
    bridge.invoke("get_client_info").then(
      (v) => setInfo(JSON.stringify(v)),
      (e) => setInfo(`error: ${String(e)}`),
    );
    const offs = MENU_EVENTS.map((name) => bridge.listen(name, () => setEvents((l) => [...l, name])));
    return () => offs.forEach((off) => off());
  }, []);
  return (
    <main>
      <h1>{__TESSARAY_SETTINGS__.productName}</h1>
      <p data-testid="client-info">{info}</p>
      <ul data-testid="menu-events">
        {events.map((e, i) => (
          <li key={i}>{e}</li>
        ))}
      </ul>
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
