// The Docs home page. Every link opens in the system's browser through the shell; a failure to
// open is not reported.
import type { ReactNode } from "react";
import { opener } from "../../core/bridge";
import { docsHost, docsUrl, START_HERE, TOPICS } from "./docsLinks";

function openDocs(path: string) {
  void opener.openUrl(docsUrl(path)).catch(() => {});
}

function DocLink({ path, className, children }: { path: string; className?: string; children: ReactNode }) {
  return (
    <a
      href={docsUrl(path)}
      className={className ?? "docs__link"}
      onClick={(event) => {
        event.preventDefault();
        openDocs(path);
      }}
    >
      {children}
    </a>
  );
}

export function DocsPage() {
  return (
    <div className="docs">
      <header className="docs__hero">
        <div className="docs__eyebrow">Tessaray · Documentation</div>
        <h1 className="docs__heading">
          Build with <strong>Tessaray.</strong>
        </h1>
        <p className="docs__lead">
          Walkthroughs, references, and videos for KMZ requirements, the Generate flow, energy modelling, and exports.
        </p>
        <div className="docs__actions">
          <button type="button" className="btn btn--primary" onClick={() => openDocs("")}>
            Open full docs
          </button>
          <DocLink path="/intro">Watch the 5-min intro</DocLink>
        </div>
      </header>

      <section className="docs__section">
        <h2 className="docs__title">Start here</h2>
        <div className="docs__cards">
          {START_HERE.map((card) => (
            <DocLink key={card.path + card.label} path={card.path} className="docs__card">
              <span className="docs__card-title">{card.label}</span>
              <span className="docs__card-subtitle">{card.subtitle}</span>
            </DocLink>
          ))}
        </div>
      </section>

      <section className="docs__section">
        <h2 className="docs__title">Browse by topic</h2>
        <div className="docs__topics">
          {TOPICS.map((topic) => (
            <div key={topic.category} className="docs__topic">
              <h3 className="docs__category">{topic.category}</h3>
              <ul>
                {topic.links.map((link) => (
                  <li key={link.label}>
                    <DocLink path={link.path}>{link.label}</DocLink>
                  </li>
                ))}
              </ul>
            </div>
          ))}
        </div>
      </section>

      <section className="docs__section">
        <h2 className="docs__title">Videos</h2>
        <div className="docs__card docs__card--placeholder">
          <span className="docs__card-title">Video walkthroughs coming soon</span>
          <span className="docs__card-subtitle">
            First drop will cover KMZ prep, your first layout, and energy-yield modelling. We'll surface them here as
            they land.
          </span>
        </div>
      </section>

      <footer className="docs__footer">
        <span>Can't find what you need?</span>
        <DocLink path="/support">Contact support</DocLink>
        <DocLink path="">Open {docsHost()}</DocLink>
        <DocLink path="/releases">Release notes</DocLink>
        <DocLink path="/migration-guide">Migration guide</DocLink>
      </footer>
    </div>
  );
}
