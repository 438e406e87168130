import { Component, type ErrorInfo, type ReactNode } from "react";

interface State {
  error: unknown;
  failed: boolean;
}

/** Catches render errors anywhere below and replaces the window with a recovery panel. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): State {
    return { error, failed: true };
  }

  componentDidCatch(error: unknown, _info: ErrorInfo) {
    console.error("[ErrorBoundary] caught:", error);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    const error = this.state.error;
    const message = error instanceof Error && error.message ? error.message : "Unknown error";
    return (
      <div className="crash">
        <div
          className="crash__panel"
          role="alertdialog"
          aria-modal="true"
          aria-labelledby="crash-title"
          aria-describedby="crash-text"
        >
          <h1 id="crash-title" className="crash__title">
            Something went wrong
          </h1>
          <p id="crash-text" className="crash__text">
            The app hit an unexpected error. Try again to recover, or reload if the issue persists. Your saved projects
            are safe — unsaved canvas edits in this session may be lost.
          </p>
          <pre className="crash__error">{message}</pre>
          <div className="crash__actions">
            <button type="button" className="btn btn--secondary" onClick={() => window.location.reload()}>
              Reload app
            </button>
            <button
              type="button"
              className="btn btn--primary"
              onClick={() => this.setState({ error: null, failed: false })}
            >
              Try again
            </button>
          </div>
        </div>
      </div>
    );
  }
}
