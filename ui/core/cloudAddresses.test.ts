import { afterEach, describe, expect, it } from "vitest";
import { Transport } from "./api/transport";
import { cloudAddresses } from "./cloudAddresses";
import { installFakeBridge, removeFakeBridge } from "./testing/fakeBridge";

afterEach(removeFakeBridge);

const built = {
  apiBaseUrl: __TESSARAY_SETTINGS__.apiBaseUrl,
  idpBaseUrl: __TESSARAY_SETTINGS__.idpBaseUrl,
  publicSiteUrl: __TESSARAY_SETTINGS__.publicSiteUrl,
};

describe("the cloud's addresses", () => {
  it.each([
    ["outside the shell", undefined, built],
    ["from a shell that gives none", {}, built],
    [
      "from the shell when it gives them",
      {
        apiBaseUrl: "http://127.0.0.1:40123",
        idpBaseUrl: "http://127.0.0.1:40124",
        publicSiteUrl: "http://127.0.0.1:40125",
      },
      {
        apiBaseUrl: "http://127.0.0.1:40123",
        idpBaseUrl: "http://127.0.0.1:40124",
        publicSiteUrl: "http://127.0.0.1:40125",
      },
    ],
    [
      "from the build for each one the shell leaves out or empty",
      { apiBaseUrl: "http://127.0.0.1:40123", idpBaseUrl: "" },
      { ...built, apiBaseUrl: "http://127.0.0.1:40123" },
    ],
  ])("come %s", (_, settings, expected) => {
    if (settings) Object.assign(installFakeBridge(), { settings });
    expect(cloudAddresses()).toEqual(expected);
  });

  it("address the API requests", () => {
    expect(new Transport().baseUrl).toBe(built.apiBaseUrl.replace(/\/+$/, ""));
    Object.assign(installFakeBridge(), { settings: { apiBaseUrl: "http://127.0.0.1:40123/" } });
    expect(new Transport().baseUrl).toBe("http://127.0.0.1:40123");
  });
});
