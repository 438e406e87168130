// The cloud's addresses the page talks to. Inside the shell they come from the shell, which may
// have been started against another cloud (TESSARAY_CLOUD_URL); outside it (a plain browser, unit
// tests) and for any address the shell does not give, the build's settings.
import { getBridge } from "./bridge";

export interface CloudAddresses {
  apiBaseUrl: string;
  idpBaseUrl: string;
  /** Where the public pages of shared runs live. */
  publicSiteUrl: string;
}

export function cloudAddresses(): CloudAddresses {
  const fromShell = getBridge()?.settings ?? {};
  const built = __TESSARAY_SETTINGS__;
  const pick = (name: keyof CloudAddresses) => {
    const value = fromShell[name];
    return typeof value === "string" && value !== "" ? value : built[name];
  };
  return { apiBaseUrl: pick("apiBaseUrl"), idpBaseUrl: pick("idpBaseUrl"), publicSiteUrl: pick("publicSiteUrl") };
}
