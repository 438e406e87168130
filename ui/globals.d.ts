declare const __TESSARAY_SETTINGS__: {
  productName: string;
  version: string;
  apiBaseUrl: string;
  idpBaseUrl: string;
  oauthClientId: string;
  httpAllowList: string[];
  updateEndpoint: string;
  updatePublicKey: string;
  docsUrl: string;
  siteUrl: string;
  /** Where the public pages of shared runs live ("{publicSiteUrl}/r/{runId}"). */
  publicSiteUrl: string;
};
