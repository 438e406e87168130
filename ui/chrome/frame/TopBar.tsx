import { DropdownMenu } from "radix-ui";
import { useNavigation } from "../navigation";
import { initialsOf } from "./initials";
import { LogoMark } from "./Logo";
import { leftInset } from "./ReducedTopBar";

const productName = __TESSARAY_SETTINGS__.productName;

export interface SignedInUser {
  name: string | null;
  email: string | null;
}

/** The signed-in top bar: home button, and the account menu at the right. */
export function TopBar({ user, onSignOut }: { user: SignedInUser; onSignOut: () => void }) {
  const setActiveSection = useNavigation((s) => s.setActiveSection);
  const name = user.name?.trim() || null;
  const email = user.email?.trim() || null;
  return (
    <header className="topbar" data-drag-region style={{ paddingLeft: leftInset() }}>
      <button
        type="button"
        className="topbar__brand topbar__home"
        aria-label={`Home — Recent projects`}
        title="Home"
        onClick={() => setActiveSection("projects")}
      >
        <LogoMark size={16} />
        <span className="topbar__name">{productName}</span>
      </button>
      <span className="topbar__spacer" />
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
            <DropdownMenu.Item className="menu__item" onSelect={() => setActiveSection("account")}>
              Account
            </DropdownMenu.Item>
            <DropdownMenu.Item className="menu__item" onSelect={() => setActiveSection("docs")}>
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
