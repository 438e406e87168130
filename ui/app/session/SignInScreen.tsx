import { useEffect, useState } from "react";
import { isInsideShell, opener } from "../../core/bridge";
import { LogoMark } from "../../chrome/frame/Logo";

type Intent = "signin" | "signup";

export interface SignInScreenProps {
  submitting: boolean;
  signinError: string | null;
  onSignIn: () => void;
}

function openSite(event: React.MouseEvent<HTMLAnchorElement>) {
  event.preventDefault();
  const url = __TESSARAY_SETTINGS__.siteUrl;
  if (isInsideShell()) opener.openUrl(url).catch(() => {});
  else window.open(url, "_blank", "noopener");
}

export function SignInScreen({ submitting, signinError, onSignIn }: SignInScreenProps) {
  // Which button started the sign-in, forgotten as soon as it ends.
  const [intent, setIntent] = useState<Intent | null>(null);
  useEffect(() => {
    if (!submitting) setIntent(null);
  }, [submitting]);

  const start = (which: Intent) => {
    if (submitting) return;
    setIntent(which);
    onSignIn();
  };

  // Enter anywhere on the screen signs in, unless a control has focus and handles it itself.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Enter" || event.defaultPrevented) return;
      const target = event.target;
      if (target instanceof Element && target.closest("button, a, input, textarea, select")) return;
      event.preventDefault();
      start("signin");
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const activeIntent = submitting ? intent : null;
  let item = 0;
  const stagger = () => ({ style: { animationDelay: `${(item++ * 0.06).toFixed(2)}s` } });

  return (
    <div className="signin">
      <LogoMark size={520} className="signin__watermark" />
      <form
        className="signin__column"
        onSubmit={(event) => {
          event.preventDefault();
          start("signin");
        }}
      >
        <div className="signin__eyebrow signin__item" {...stagger()}>
          {__TESSARAY_SETTINGS__.productName} · v0.3.0
        </div>
        <h1 className="signin__heading signin__item" {...stagger()}>
          Solar PV plant layouts, <strong>automated.</strong>
        </h1>
        <p className="signin__lede signin__item" {...stagger()}>
          Generate compliant layouts from a KMZ boundary. Compute 25-year yield. Export to DXF, KMZ, and PDF.
        </p>
        <div className="signin__label signin__item" {...stagger()}>
          Get started
        </div>
        {signinError && (
          <div className="signin__error signin__item" role="alert" {...stagger()}>
            {signinError}
          </div>
        )}
        <div className="signin__actions signin__item" {...stagger()}>
          <button type="submit" className="btn btn--primary" disabled={submitting}>
            {activeIntent === "signin" ? "Opening sign-in…" : "Sign in"}
          </button>
          <button type="button" className="btn btn--secondary" disabled={submitting} onClick={() => start("signup")}>
            {activeIntent === "signup" ? "Opening sign-up…" : "Create account"}
          </button>
          <a className="link" href={__TESSARAY_SETTINGS__.siteUrl} rel="noreferrer" onClick={openSite}>
            Learn more →
          </a>
        </div>
        <p className="signin__note signin__item" {...stagger()}>
          Opens your browser to Clerk. New here? Pick <em>Sign up</em> in the form footer to create your account. After
          you finish there, the app picks up automatically — no codes to copy.
        </p>
      </form>
    </div>
  );
}
