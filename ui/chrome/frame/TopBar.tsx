import { ChevronRight, PanelRight, Search } from "lucide-react";
import { DropdownMenu } from "radix-ui";
import { shortcutLabel } from "../keys/shortcutLabel";
import { useNavigation, type HomeSection } from "../navigation";
import { currentSlots } from "../workspaceSlots";
import { initialsOf } from "./initials";
import { LogoMark } from "./Logo";
import { Tip } from "./Tip";
import { leftInset } from "./ReducedTopBar";

const productName = __TESSARAY_SETTINGS__.productName;

export interface SignedInUser {
  name: string | null;
  email: string | null;
}

function goHomeTo(section: HomeSection) {
  currentSlots().goHome();
  useNavigation.getState().setActiveSection(section);
}

/**
 * The signed-in top bar. The bar and its static texts are the window's drag area; the buttons are
 * not. `projectName` is the active project's name, or null on the home screen.
 */
export function TopBar({
  user,
  projectName = null,
  onSignOut,
}: {
  user: SignedInUser;
  projectName?: string | null;
  onSignOut: () => void;
}) {
  const openPalette = useNavigation((s) => s.setPaletteOpen);
  const toggleInspector = useNavigation((s) => s.toggleInspector);
  const inspectorOpen = useNavigation((s) => s.inspectorOpen);
  const name = user.name?.trim() || null;
  const email = user.email?.trim() || null;
  return (
    <header className="topbar" data-drag-region style={{ paddingLeft: leftInset() }}>
      <Tip text="Home">
        <button
          type="button"
          className="topbar__brand topbar__home"
          aria-label="Home — Recent projects"
          onClick={() => goHomeTo("projects")}
        >
          <LogoMark size={16} />
          <span className="topbar__name">{productName}</span>
        </button>
      </Tip>
      {projectName !== null && (
        <>
          <ChevronRight className="topbar__crumb" size={14} aria-hidden="true" />
          <Tip text={`${projectName}.kmz`}>
            <span className="topbar__file">{projectName}.kmz</span>
          </Tip>
        </>
      )}
      <span className="topbar__spacer" />
      <button
        type="button"
        className="topbar__palette"
        aria-label="Open command palette"
        onClick={() => openPalette(true)}
      >
        <Search size={14} aria-hidden="true" />
        <kbd className="topbar__kbd">{shortcutLabel("K")}</kbd>
      </button>
      {projectName !== null && (
        <button
          type="button"
          className="topbar__icon"
          aria-label="Toggle inspector"
          aria-pressed={inspectorOpen}
          onClick={toggleInspector}
        >
          <PanelRight size={16} aria-hidden="true" />
        </button>
      )}
      <DropdownMenu.Root>
        <DropdownMenu.Trigger asChild>
          <button type="button" className="topbar__avatar" aria-label="Account menu">
            {initialsOf(user.name)}
          </button>
        </DropdownMenu.Trigger>
        <DropdownMenu.Portal>
          <DropdownMenu.Content className="menu" align="end" sideOffset={6}>
            {name && <div className="menu__identity menu__identity--name">{name}</div>}
            {email && <div className="menu__identity">{email}</div>}
            {(name || email) && <DropdownMenu.Separator className="menu__separator" />}
            <DropdownMenu.Item className="menu__item" onSelect={() => goHomeTo("account")}>
              Account
            </DropdownMenu.Item>
            <DropdownMenu.Item className="menu__item" onSelect={() => goHomeTo("docs")}>
              Docs
            </DropdownMenu.Item>
            <DropdownMenu.Separator className="menu__separator" />
            <DropdownMenu.Item className="menu__item" onSelect={onSignOut}>
              Sign out
            </DropdownMenu.Item>
          </DropdownMenu.Content>
        </DropdownMenu.Portal>
      </DropdownMenu.Root>
    </header>
  );
}
