// A panel section with a title. Collapsible sections remember their state per scope; the others
// show the title as a plain heading.
import { ChevronDown, ChevronRight } from "lucide-react";
import { useId, type ReactNode } from "react";
import { useSectionExpanded } from "./sectionState";

export interface SectionDefinition {
  persistKey: string;
  title: string;
  defaultExpanded: boolean;
}

/** The sections of the inspector's two panels that use the mechanism. */
export const PANEL_SECTIONS: readonly SectionDefinition[] = [
  { persistKey: "layout-panel.section.module", title: "Module", defaultExpanded: false },
  { persistKey: "layout-panel.section.mounting", title: "Mounting", defaultExpanded: true },
  { persistKey: "layout-panel.section.table", title: "Table", defaultExpanded: false },
  { persistKey: "layout-panel.section.spacing", title: "Spacing & tilt", defaultExpanded: false },
  { persistKey: "layout-panel.section.tracker", title: "Tracker", defaultExpanded: true },
  { persistKey: "layout-panel.section.site", title: "Site", defaultExpanded: false },
  { persistKey: "layout-panel.section.inverter", title: "Inverter sizing", defaultExpanded: false },
  { persistKey: "energy-panel.section.site-climate", title: "Site & Climate", defaultExpanded: false },
  { persistKey: "energy-panel.section.inverters", title: "Inverter", defaultExpanded: false },
  { persistKey: "energy-panel.section.system-losses", title: "System Losses (PR)", defaultExpanded: false },
  { persistKey: "energy-panel.section.performance-lifetime", title: "Performance & Lifetime", defaultExpanded: false },
  { persistKey: "energy-panel.section.probabilistic", title: "Probabilistic Analysis", defaultExpanded: false },
];

type Props = {
  title: string;
  children: ReactNode;
} & (
  | { collapsible: true; persistKey: string; defaultExpanded: boolean; projectId?: string | null }
  | { collapsible?: false }
);

export function CollapsibleSection(props: Props) {
  if (!props.collapsible) {
    return (
      <section className="section">
        <h3 className="section__title">{props.title}</h3>
        <div className="section__body">{props.children}</div>
      </section>
    );
  }
  return <Collapsible {...props} />;
}

function Collapsible({
  title,
  children,
  persistKey,
  defaultExpanded,
  projectId,
}: {
  title: string;
  children: ReactNode;
  persistKey: string;
  defaultExpanded: boolean;
  projectId?: string | null;
}) {
  const [expanded, setExpanded] = useSectionExpanded(persistKey, defaultExpanded, projectId);
  const bodyId = useId();
  const Chevron = expanded ? ChevronDown : ChevronRight;
  return (
    <section className="section">
      <button
        type="button"
        className="section__header"
        aria-label={`${expanded ? "Collapse" : "Expand"} ${title}`}
        aria-expanded={expanded}
        aria-controls={bodyId}
        onClick={() => setExpanded(!expanded)}
      >
        <span className="section__title">{title}</span>
        <Chevron size={14} aria-hidden="true" />
      </button>
      <div className="section__body" id={bodyId} hidden={!expanded}>
        {expanded && children}
      </div>
    </section>
  );
}
