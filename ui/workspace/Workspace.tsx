// The signed-in window: the frame with the full top bar, and the home pages.
import { AppFrame } from "../chrome/frame/AppFrame";
import { TopBar } from "../chrome/frame/TopBar";
import { useNavigation } from "../chrome/navigation";
import { AccountPage } from "../core/session/AccountPage";
import { useUserContext } from "../core/session/UserContext";

export default function Workspace() {
  const { user, onSignOut } = useUserContext();
  const activeSection = useNavigation((s) => s.activeSection);
  return (
    <AppFrame topBar={<TopBar user={user} onSignOut={() => void onSignOut()} />}>
      {activeSection === "account" ? <AccountPage /> : <div className="home-empty" data-section={activeSection} />}
    </AppFrame>
  );
}
