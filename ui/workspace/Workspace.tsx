// The signed-in window: the frame with the full top bar, and the home pages.
import { Tooltip } from "radix-ui";
import { useEffect } from "react";
import { AppFrame } from "../chrome/frame/AppFrame";
import { loadWire } from "../core/api/client";
import { TopBar } from "../chrome/frame/TopBar";
import { useNavigation } from "../chrome/navigation";
import { AccountPage } from "../core/session/AccountPage";
import { useUserContext } from "../core/session/UserContext";
import { ProjectsHome } from "./ProjectsHome";

export default function Workspace() {
  const { user, onSignOut } = useUserContext();
  const activeSection = useNavigation((s) => s.activeSection);
  // Fetch the answer schemas while the user looks at the window, not on the first request.
  useEffect(() => void loadWire(), []);
  // Every signed-in session opens on the projects home.
  useEffect(() => () => useNavigation.getState().setActiveSection("projects"), []);
  return (
    <Tooltip.Provider delayDuration={300}>
      <AppFrame topBar={<TopBar user={user} onSignOut={() => void onSignOut()} />}>
        {activeSection === "account" ? <AccountPage /> : <ProjectsHome />}
      </AppFrame>
    </Tooltip.Provider>
  );
}
