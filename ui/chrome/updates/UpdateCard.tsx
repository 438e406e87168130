// One update card: icon, title, second line and its action, by the state it shows.
import { ArrowRight, CircleAlert, CircleCheck, Download, Leaf, X } from "lucide-react";
import type { ReactNode } from "react";
import { Tip } from "../frame/Tip";
import { progressText } from "./progressText";
import type { UpdateState } from "./updateState";

export type CardState = Extract<UpdateState, { kind: "checking" | "downloading" | "ready" | "up-to-date" | "error" }>;

export function isCardState(state: UpdateState): state is CardState {
  return state.kind !== "idle" && state.kind !== "available";
}

interface Props {
  state: CardState;
  leaving: boolean;
  applying: boolean;
  onRelaunch: () => void;
  onDismiss: () => void;
}

function Body({ icon, title, detail, end }: { icon: ReactNode; title: string; detail?: ReactNode; end?: ReactNode }) {
  return (
    <>
      <span className="update-card__icon" aria-hidden="true">
        {icon}
      </span>
      <span className="update-card__text">
        <span className="update-card__title">{title}</span>
        {detail}
      </span>
      {end}
    </>
  );
}

function CloseButton({ label, onClick, disabled }: { label: string; onClick: () => void; disabled: boolean }) {
  return (
    <button type="button" className="update-card__close" aria-label={label} onClick={onClick} disabled={disabled}>
      <X size={14} aria-hidden="true" />
    </button>
  );
}

export function UpdateCard({ state, leaving, applying, onRelaunch, onDismiss }: Props) {
  const className = `update-card${leaving ? " update-card--leaving" : ""}`;
  // A leaving card is only motion: out of reach for pointer, keyboard and assistive technology.
  const gone = leaving ? { "aria-hidden": true, inert: true } : {};
  switch (state.kind) {
    case "checking":
      return (
        <div className={className} {...gone}>
          <Body icon={<span className="update-card__spinner" />} title="Checking for updates…" />
        </div>
      );
    case "downloading":
      return (
        <div className={className} {...gone}>
          <Body
            icon={<Download size={16} />}
            title="Downloading update…"
            detail={<span className="update-card__detail">{progressText(state.bytesDone, state.bytesTotal)}</span>}
          />
        </div>
      );
    case "ready":
      return (
        <button
          type="button"
          className={`${className} update-card--action`}
          {...gone}
          onClick={onRelaunch}
          disabled={leaving || applying}
          aria-busy={applying || undefined}
        >
          <Body
            icon={<Leaf size={16} />}
            title="Relaunch to update"
            detail={<span className="update-card__detail">v{state.version}</span>}
            end={<ArrowRight className="update-card__arrow" size={16} aria-hidden="true" />}
          />
        </button>
      );
    case "error":
      return (
        <div className={className} {...gone}>
          <Body
            icon={<CircleAlert className="update-card__warning" size={16} />}
            title="Update check failed"
            detail={
              <Tip text={state.message}>
                <span className="update-card__detail update-card__detail--clip">{state.message}</span>
              </Tip>
            }
            end={<CloseButton label="Dismiss update error" onClick={onDismiss} disabled={leaving} />}
          />
        </div>
      );
    case "up-to-date":
      return (
        <div className={className} {...gone}>
          <Body
            icon={<CircleCheck className="update-card__success" size={16} />}
            title="You’re up to date"
            detail={<span className="update-card__detail">v{state.version}</span>}
            end={<CloseButton label="Dismiss" onClick={onDismiss} disabled={leaving} />}
          />
        </div>
      );
  }
}
