// The signed-in window: the frame with its regions, the home navigation, the palette, the About
// dialog, the shortcuts and the menu-event reactions. The workspace fills the tabs, the projects
// page and the project canvas through its registered slots.
import { Tooltip } from "radix-ui";
import { TOOLTIP_DELAY_MS } from "../core/tooltipDelay";
import { useEffect, useMemo, useRef } from "react";
import { loadWire } from "../core/api/client";
import { AccountPage } from "./account/AccountPage";
import { useUserContext } from "../core/session/UserContext";
import { AboutDialog } from "./about/AboutDialog";
import { currentBuildInfo } from "./about/buildInfo";
import { AppFrame } from "./frame/AppFrame";
import { TopBar } from "./frame/TopBar";
import { DocsPage } from "./docs/DocsPage";
import { HomeNav } from "./home/HomeNav";
import { useMenuEvents, type MenuHandlers } from "./keys/menuEvents";
import { useShortcuts, type ShortcutHandlers } from "./keys/shortcuts";
import { useNavigation, type HomeSection } from "./navigation";
import { CommandPalette } from "./palette/CommandPalette";
import { StatusBar } from "./status/StatusBar";
import { Updates } from "./updates/Updates";
import { currentSlots, useWorkspaceSlots } from "./workspaceSlots";

function goHomeTo(section: HomeSection) {
  currentSlots().goHome();
  useNavigation.getState().setActiveSection(section);
}

const shortcutHandlers: ShortcutHandlers = {
  togglePalette: () => useNavigation.getState().togglePalette(),
  importKmz: () => currentSlots().startKmzImport(),
  closeTab: () => currentSlots().closeActiveTab(),
  closePalette: () => useNavigation.getState().setPaletteOpen(false),
};

const menuHandlers: MenuHandlers = {
  openKmz: () => currentSlots().startKmzImport(),
  about: () => useNavigation.getState().setAboutOpen(true),
  documentation: () => goHomeTo("docs"),
  reportIssue: () => goHomeTo("support"),
  commandPalette: () => useNavigation.getState().setPaletteOpen(true),
};

export default function SignedInWindow() {
  const { user, onSignOut } = useUserContext();
  const slots = useWorkspaceSlots();
  const activeProject = slots.useActiveProject();
  const build = useMemo(currentBuildInfo, []);
  const signOut = () => void onSignOut();

  useShortcuts(shortcutHandlers);
  useMenuEvents(menuHandlers);
  // Fetch the answer schemas while the user looks at the window, not on the first request. A failed
  // load is only noted here: the requests load them again and show their own failure.
  useEffect(() => {
    loadWire().catch((err: unknown) => console.warn("answer schemas: early load failed:", err));
  }, []);
  // Navigation, palette, inspector and units start fresh with every signed-in session.
  useEffect(() => () => useNavigation.getState().reset(), []);

  // The project canvas stays mounted once shown, hidden on the home screen, so the map is made once.
  const lastProjectId = useRef<string | null>(null);
  if (activeProject) lastProjectId.current = activeProject.projectId;

  const TabsBar = slots.TabsBar;
  return (
    <Tooltip.Provider delayDuration={TOOLTIP_DELAY_MS}>
      <AppFrame
        topBar={<TopBar user={user} projectName={activeProject?.name ?? null} onSignOut={signOut} />}
        tabsBar={TabsBar ? <TabsBar /> : null}
        statusBar={<StatusBar counts={activeProject?.counts ?? null} build={build} />}
      >
        <div className="middle">
          {!activeProject && <HomeScreen />}
          {lastProjectId.current && (
            <div className="middle__canvas" hidden={!activeProject}>
              <slots.ProjectTab projectId={lastProjectId.current} />
            </div>
          )}
          {activeProject && <InspectorColumn projectId={activeProject.projectId} />}
        </div>
      </AppFrame>
      <CommandPalette onSignOut={signOut} />
      <AboutDialog build={build} />
      <Updates />
    </Tooltip.Provider>
  );
}

function HomeScreen() {
  const section = useNavigation((s) => s.activeSection);
  const { ProjectsHome, HardwarePage, SupportPage } = useWorkspaceSlots();
  let page;
  if (section === "account") page = <AccountPage />;
  else if (section === "docs") page = <DocsPage />;
  else if (section === "hardware" && HardwarePage) page = <HardwarePage />;
  else if (section === "support" && SupportPage) page = <SupportPage />;
  else page = <ProjectsHome />;
  return <HomeNav>{page}</HomeNav>;
}

/** The inspector slides between 0 and 320 px wide; its content stays mounted while closed. */
function InspectorColumn({ projectId }: { projectId: string }) {
  const open = useNavigation((s) => s.inspectorOpen);
  const Inspector = useWorkspaceSlots((s) => s.Inspector);
  return (
    <aside className="inspector" data-open={open} aria-hidden={!open} aria-label="Inspector">
      <div className="inspector__inner">{Inspector && <Inspector projectId={projectId} />}</div>
    </aside>
  );
}
