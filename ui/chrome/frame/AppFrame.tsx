import type { ReactNode } from "react";

/**
 * The window frame, top to bottom: top bar (44 px), the tabs bar (36 px) when signed in, the
 * middle row taking the rest, and the status bar (28 px) when signed in.
 */
export function AppFrame({
  topBar,
  tabsBar,
  statusBar,
  children,
}: {
  topBar: ReactNode;
  tabsBar?: ReactNode;
  statusBar?: ReactNode;
  children: ReactNode;
}) {
  return (
    <div className="frame">
      {topBar}
      {tabsBar && <div className="frame__tabs">{tabsBar}</div>}
      <main className="frame__canvas">{children}</main>
      {statusBar}
    </div>
  );
}
