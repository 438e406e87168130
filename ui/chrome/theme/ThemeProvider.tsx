import { createContext, useCallback, useContext, useLayoutEffect, useMemo, useState, type ReactNode } from "react";
import {
  applyTheme,
  readThemeChoice,
  resolveTheme,
  storeThemeChoice,
  systemPrefersDark,
  watchSystemTheme,
  type ResolvedTheme,
  type ThemeChoice,
} from "./theme";

interface ThemeState {
  choice: ThemeChoice;
  resolved: ResolvedTheme;
  setChoice: (choice: ThemeChoice) => void;
}

const ThemeContext = createContext<ThemeState | null>(null);

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [choice, setChoiceState] = useState<ThemeChoice>(readThemeChoice);
  const [systemDark, setSystemDark] = useState(systemPrefersDark);
  const resolved = resolveTheme(choice, systemDark);

  useLayoutEffect(() => watchSystemTheme(setSystemDark), []);
  // Before paint, so no frame is drawn in the wrong theme.
  useLayoutEffect(() => applyTheme(resolved), [resolved]);

  const setChoice = useCallback((next: ThemeChoice) => {
    storeThemeChoice(next);
    setChoiceState(next);
  }, []);

  const value = useMemo(() => ({ choice, resolved, setChoice }), [choice, resolved, setChoice]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeState {
  const value = useContext(ThemeContext);
  if (!value) throw new Error("useTheme must be called inside <ThemeProvider>");
  return value;
}
