import { Mail, User } from "lucide-react";
import { useState } from "react";
import { useUserContext } from "../../core/session/UserContext";

function shown(value: string | null): string {
  const trimmed = value?.trim();
  return trimmed ? trimmed : "—";
}

export function AccountPage() {
  const { user, onSignOut } = useUserContext();
  const [signingOut, setSigningOut] = useState(false);
  return (
    <div className="page">
      <div className="account">
        <h1 className="page__heading">Account</h1>
        <section className="account__section" aria-labelledby="account-profile">
          <h2 id="account-profile" className="account__title">
            Profile
          </h2>
          <dl className="account__rows">
            <div className="account__row">
              <dt>
                <User size={14} aria-hidden="true" /> Name
              </dt>
              <dd>{shown(user.name)}</dd>
            </div>
            <div className="account__row">
              <dt>
                <Mail size={14} aria-hidden="true" /> Email
              </dt>
              <dd>{shown(user.email)}</dd>
            </div>
          </dl>
        </section>
        <section className="account__section" aria-labelledby="account-session">
          <h2 id="account-session" className="account__title">
            Session
          </h2>
          <p className="account__text">
            Signed in on this device. Signing out wipes your local session and removes saved per-project preferences.
            You'll need to sign in again to use the app.
          </p>
          <button
            type="button"
            className="btn btn--secondary"
            disabled={signingOut}
            onClick={() => {
              setSigningOut(true);
              void onSignOut();
            }}
          >
            Sign out
          </button>
        </section>
      </div>
    </div>
  );
}
