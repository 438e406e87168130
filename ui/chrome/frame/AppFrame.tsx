import type { ReactNode } from "react";

/** The window frame: the top bar above, the canvas area below. */
export function AppFrame({ topBar, children }: { topBar: ReactNode; children: ReactNode }) {
  return (
    <div className="frame">
      {topBar}
      <main className="frame__canvas">{children}</main>
    </div>
  );
}
