// The home screen's navigation column (220 px) and the page beside it.
import type { ReactNode } from "react";
import { useNavigation, type HomeSection } from "../navigation";
import { currentSlots, useWorkspaceSlots } from "../workspaceSlots";

const TOP_ENTRIES: { key: HomeSection; label: string }[] = [
  { key: "projects", label: "Projects" },
  { key: "account", label: "Account" },
  { key: "hardware", label: "Resource Library" },
  { key: "docs", label: "Docs" },
];

export function HomeNav({ children }: { children: ReactNode }) {
  const active = useNavigation((s) => s.activeSection);
  const useUnread = useWorkspaceSlots((s) => s.useUnreadSupportCount);
  const unread = useUnread();
  const choose = (key: HomeSection) => {
    useNavigation.getState().setActiveSection(key);
    currentSlots().closeProjectSettings();
  };
  const entry = (key: HomeSection, label: string, extra?: ReactNode) => (
    <button
      key={key}
      type="button"
      className="homenav__entry"
      aria-current={active === key ? "page" : undefined}
      onClick={() => choose(key)}
    >
      <span>{label}</span>
      {extra}
    </button>
  );
  return (
    <div className="home">
      <nav className="homenav" aria-label="Home">
        {TOP_ENTRIES.map((e) => entry(e.key, e.label))}
        <span className="homenav__spacer" />
        <hr className="homenav__separator" />
        {entry(
          "support",
          "Support",
          unread > 0 ? <span className="homenav__dot" role="status" aria-label="Unread" /> : null,
        )}
      </nav>
      <div className="home__page">{children}</div>
    </div>
  );
}
