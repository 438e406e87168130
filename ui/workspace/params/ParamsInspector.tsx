// The inspector of an open project: the run control in a sticky header, then the parameter form
// in two tabs. One form per project (the component is keyed by project), so leaving a project
// discards its edits. The root follows no form value, so typing re-renders only the field typed in.
import { Tabs } from "radix-ui";
import { FormProvider } from "react-hook-form";
import { projectValueName } from "../../chrome/preferences/storageKeys";
import { usePersistedValue } from "../../core/storage/persistedValue";
import { EnergyTab } from "./EnergyTab";
import { ParamsFormActionsContext, useInspectorRunBinding, useParamsFormActions } from "./inspectorBinding";
import { LayoutTab } from "./LayoutTab";
import { useLayoutParamsForm } from "./paramsForm";
import "./params.css";

type InspectorTab = "layout" | "energy";

export function Inspector({ projectId }: { projectId: string }) {
  return <ProjectInspector key={projectId} projectId={projectId} />;
}

function ProjectInspector({ projectId }: { projectId: string }) {
  const { form, actions } = useLayoutParamsForm(projectId);
  const Header = useInspectorRunBinding((b) => b.Header);
  const useGenerating = useInspectorRunBinding((b) => b.useGenerating);
  const generating = useGenerating(projectId);
  const [storedTab, setTab] = usePersistedValue<string>(projectValueName(projectId, "inspector-active-tab"), "layout");
  const tab: InspectorTab = storedTab === "energy" ? "energy" : "layout";
  return (
    <FormProvider {...form}>
      <ParamsFormActionsContext.Provider value={actions}>
        <div className="pf-inspector" data-testid="params-inspector">
          <div className="pf-inspector__header">
            {Header && <Header projectId={projectId} />}
            {/* The run control offers "Reset all inputs" itself; without one the inspector does. */}
            {!Header && !generating && <ResetAllButton />}
          </div>
          <form className="pf-form" noValidate onSubmit={(e) => e.preventDefault()} aria-label="Layout parameters">
            <fieldset className="pf-form__fieldset" disabled={generating} data-generating={generating || undefined}>
              <Tabs.Root value={tab} onValueChange={setTab} className="pf-tabs">
                <Tabs.List className="pf-tabs__list" aria-label="Parameter groups">
                  <Tabs.Trigger value="layout" className="pf-tabs__trigger">
                    Plant Layout
                  </Tabs.Trigger>
                  <Tabs.Trigger value="energy" className="pf-tabs__trigger">
                    Energy modeling
                  </Tabs.Trigger>
                </Tabs.List>
                <Tabs.Content value="layout">
                  <LayoutTab projectId={projectId} />
                </Tabs.Content>
                <Tabs.Content value="energy">
                  <EnergyTab projectId={projectId} />
                </Tabs.Content>
              </Tabs.Root>
            </fieldset>
          </form>
        </div>
      </ParamsFormActionsContext.Provider>
    </FormProvider>
  );
}

function ResetAllButton() {
  const { resetToDefaults } = useParamsFormActions();
  return (
    <button type="button" className="pf-reset" onClick={resetToDefaults}>
      Reset all inputs
    </button>
  );
}
