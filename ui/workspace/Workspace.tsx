// The signed-in window: the chrome's frame filled with the workspace's slots, plus the workspace's
// own dialogs and overlays. The map is made once per signed-in window and torn down with it.
import { useQueryClient } from "@tanstack/react-query";
import { useEffect, type ReactNode } from "react";
import SignedInWindow from "../chrome/SignedInWindow";
import { ThemeProvider, useTheme } from "../chrome/theme/ThemeProvider";
import { useUserContext } from "../core/session/UserContext";
import { WorkspaceOverlays } from "./canvas/Overlays";
import { setWorkspaceContext } from "./context";
import { ProjectDialogs } from "./home/ProjectDialogs";
import { ImportProgressDialog } from "./import/ImportProgressDialog";
import { registerWorkspace } from "./index";
import { useTabActivation } from "./tabs/useTabActivation";
import { useWorkspaceStore } from "./workspaceStore";
import "./workspace.css";

registerWorkspace();

export default function Workspace() {
  const { client, accessToken } = useUserContext();
  const queryClient = useQueryClient();
  // Set during render, so an action started in the same tick already has the newest token.
  setWorkspaceContext({ client, token: accessToken, queryClient });
  useEffect(
    () => () => {
      setWorkspaceContext(null);
      useWorkspaceStore.getState().reset();
    },
    [],
  );
  useTabActivation();
  return (
    <WithTheme>
      <SignedInWindow />
      <WorkspaceOverlays />
      <ImportProgressDialog />
      <ProjectDialogs />
    </WithTheme>
  );
}

/** The window follows the app's theme; mounted on its own (as in a view test) it keeps its own. */
function WithTheme({ children }: { children: ReactNode }) {
  let provided = true;
  try {
    useTheme();
  } catch {
    provided = false;
  }
  return provided ? <>{children}</> : <ThemeProvider>{children}</ThemeProvider>;
}
