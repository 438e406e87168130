import { LogoMark } from "./Logo";

const productName = __TESSARAY_SETTINGS__.productName;

/** 80 px for the traffic lights of a Mac window, 16 px elsewhere. */
export function leftInset(): number {
  return /mac/i.test(navigator.userAgent) ? 80 : 16;
}

/** The top bar of the start-up and sign-in screens: only the logo and the product name. */
export function ReducedTopBar() {
  return (
    <header className="topbar" data-drag-region style={{ paddingLeft: leftInset() }}>
      <span className="topbar__brand">
        <LogoMark size={16} />
        <span className="topbar__name">{productName}</span>
      </span>
    </header>
  );
}
