// The status bar along the bottom of the signed-in window.
import { Monitor, Moon, Sun } from "lucide-react";
import { useNavigation, type Units } from "../navigation";
import type { BuildInfo } from "../about/buildInfo";
import { useTheme } from "../theme/ThemeProvider";
import type { ThemeChoice } from "../theme/theme";
import { Tip } from "../frame/Tip";
import { countsText, type SiteCounts } from "./countsText";

const NEXT_CHOICE: Record<ThemeChoice, ThemeChoice> = { system: "light", light: "dark", dark: "system" };

export function StatusBar({ counts, build }: { counts: SiteCounts | null; build: BuildInfo }) {
  const units = useNavigation((s) => s.units);
  const setUnits = useNavigation((s) => s.setUnits);
  const openAbout = useNavigation((s) => s.setAboutOpen);
  return (
    <footer className="statusbar">
      <span className="statusbar__ready">
        <span className="statusbar__dot" aria-hidden="true" />
        Cloud compute · ready
      </span>
      <span className="statusbar__muted" data-testid="status-counts">
        {countsText(counts)}
      </span>
      <span className="statusbar__spacer" />
      <button type="button" className="statusbar__chip" aria-label="About Tessaray" onClick={() => openAbout(true)}>
        v{build.version} · {build.sha}
      </button>
      <span className="statusbar__zoom">100%</span>
      <span className="statusbar__units" role="group" aria-label="Units">
        <span>Units</span>
        {(["m", "ft"] as Units[]).map((u) => (
          <button
            key={u}
            type="button"
            className="statusbar__unit"
            aria-pressed={units === u}
            onClick={() => setUnits(u)}
          >
            {u}
          </button>
        ))}
      </span>
      <ThemeButton />
    </footer>
  );
}

function ThemeButton() {
  const { choice, resolved, setChoice } = useTheme();
  const Icon = choice === "system" ? Monitor : resolved === "dark" ? Moon : Sun;
  return (
    <Tip text={`Theme: ${choice}`}>
      <button
        type="button"
        className="statusbar__theme"
        aria-label={`Theme: ${choice}. Click to cycle.`}
        onClick={() => setChoice(NEXT_CHOICE[choice])}
      >
        <Icon size={14} aria-hidden="true" />
      </button>
    </Tip>
  );
}
