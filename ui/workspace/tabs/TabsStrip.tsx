// The strip of tabs under the top bar: Home, one tab per open project, and "+".
import { Plus, X } from "lucide-react";
import { ContextMenu } from "radix-ui";
import { Tip } from "../../chrome/frame/Tip";
import { startKmzImport } from "../import/runImport";
import { useProjectDialogs } from "../home/ProjectDialogs";
import { useProjectTabsStore, type ProjectTab } from "../projectTabsStore";

export function TabsStrip() {
  const { tabs, activeTabId, goHome } = useProjectTabsStore();
  return (
    <nav className="ws-tabs" data-drag-region aria-label="Project tabs">
      <div role="tablist" className="ws-tabs__list">
        <button
          type="button"
          role="tab"
          className="ws-tab ws-tab--home"
          aria-label="Home — Recent projects"
          aria-selected={activeTabId === null}
          onClick={goHome}
        >
          Home
        </button>
        <span className="ws-tabs__divider" aria-hidden />
        {tabs.map((tab) => (
          <TabButton key={tab.id} tab={tab} active={tab.id === activeTabId} />
        ))}
      </div>
      <button type="button" className="ws-tabs__new" aria-label="New project" onClick={() => void startKmzImport()}>
        <Plus size={14} aria-hidden />
      </button>
    </nav>
  );
}

function TabButton({ tab, active }: { tab: ProjectTab; active: boolean }) {
  const { switchTab, closeTab } = useProjectTabsStore.getState();
  const project = { id: tab.projectId, name: tab.projectName };
  return (
    <ContextMenu.Root>
      <ContextMenu.Trigger asChild>
        <Tip text={tab.projectName}>
          <div
            role="tab"
            tabIndex={0}
            aria-label={tab.projectName}
            aria-selected={active}
            className={`ws-tab${active ? " ws-tab--active" : ""}`}
            onClick={() => switchTab(tab.id)}
            onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && switchTab(tab.id)}
            onAuxClick={(e) => e.button === 1 && closeTab(tab.id)}
            onMouseDown={(e) => e.button === 1 && e.preventDefault()}
          >
            <span className="ws-tab__name">{tab.projectName}</span>
            <button
              type="button"
              className="ws-tab__close"
              aria-label={`Close ${tab.projectName}`}
              onClick={(e) => {
                e.stopPropagation();
                closeTab(tab.id);
              }}
            >
              <X size={12} aria-hidden />
            </button>
          </div>
        </Tip>
      </ContextMenu.Trigger>
      <ContextMenu.Portal>
        <ContextMenu.Content className="menu">
          <ContextMenu.Item className="menu__item" onSelect={() => useProjectDialogs.getState().openRename(project)}>
            Rename
          </ContextMenu.Item>
          <ContextMenu.Item
            className="menu__item ws-menu__danger"
            onSelect={() => useProjectDialogs.getState().openDelete(project)}
          >
            Delete
          </ContextMenu.Item>
        </ContextMenu.Content>
      </ContextMenu.Portal>
    </ContextMenu.Root>
  );
}
