// The update flow as the signed-in window shows it: the schedule, the Help menu's check and the
// cards. Nothing at all outside the shell.
import { UpdateCards } from "./UpdateCards";
import { useUpdateSchedule } from "./useUpdateSchedule";

export function Updates() {
  useUpdateSchedule();
  return <UpdateCards />;
}
