import { LogoMark } from "./Logo";

/** The start-up splash: logo, name, tag line, an indeterminate bar and a status text. */
export function Splash({ status = "Starting engine…" }: { status?: string }) {
  return (
    <div className="splash" data-drag-region>
      <LogoMark size={72} />
      <div className="splash__name">{__TESSARAY_SETTINGS__.productName}</div>
      <div className="splash__tagline">Solar PV plant layout design</div>
      <div className="splash__bar" role="progressbar" aria-label="Loading">
        <div className="splash__segment" />
      </div>
      <div className="splash__status" role="status">
        {status}
      </div>
    </div>
  );
}
