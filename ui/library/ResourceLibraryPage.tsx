// The "Resource Library" page of the home view: the user's module and inverter files beside the
// managed catalogue, in two tabs. Both lists are requested as soon as the page opens.
import { useQuery } from "@tanstack/react-query";
import { Tabs } from "radix-ui";
import { inverterFilesQuery, moduleFilesQuery } from "../core/cache/queries";
import { useUserContext } from "../core/session/UserContext";
import { inverterTab, LibraryTab, moduleTab } from "./LibraryTab";
import "./library.css";

export function ResourceLibraryPage() {
  const { client, accessToken } = useUserContext();
  useQuery(moduleFilesQuery(client, accessToken));
  useQuery(inverterFilesQuery(client, accessToken));
  return (
    <div className="ws-page">
      <div className="lib-page">
        <h1 className="ws-page__heading">Resource Library</h1>
        <p className="ws-page__lede">
          Modules and inverters available to all your projects — both our managed catalog and your own uploads.
        </p>
        <Tabs.Root defaultValue="modules">
          <Tabs.List className="lib-tabs" aria-label="Resource Library">
            <Tabs.Trigger className="lib-tabs__tab" value="modules">
              Modules (.PAN)
            </Tabs.Trigger>
            <Tabs.Trigger className="lib-tabs__tab" value="inverters">
              Inverters (.OND)
            </Tabs.Trigger>
          </Tabs.List>
          <Tabs.Content value="modules">
            <LibraryTab kind={moduleTab} />
          </Tabs.Content>
          <Tabs.Content value="inverters">
            <LibraryTab kind={inverterTab} />
          </Tabs.Content>
        </Tabs.Root>
      </div>
    </div>
  );
}
