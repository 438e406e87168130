// The command line of Debian's Chromium in every end-to-end suite and in the scripted system
// browser of the sign-in tests (plain JavaScript, so that script can run it without a build).
//
// Chromium reads only the last --disable-features it is given, and playwright-core passes its own
// list before ours: this one repeats the Linux part of playwright-core's (1.66) and adds the
// password manager's, whose save-password handling has held page.close() open after a submitted
// sign-in form.
const disabledFeatures = [
  "AvoidUnnecessaryBeforeUnloadCheckSync",
  "DestroyProfileOnBrowserClose",
  "HttpsUpgrades",
  "HttpsFirstBalancedModeAutoEnable",
  "LensOverlay",
  "MediaRouter",
  "PaintHolding",
  "SuppressFullscreenFromUnfocusedView",
  "ThirdPartyStoragePartitioning",
  "AvoidCorsURLLoaderRestartOnRedirect",
  "OptimizationHints",
  "NetworkTimeServiceQuerying",
  "AimEnabled",
  "PreconnectToSearch",
  "PasswordManagerEnabled",
  "PasswordLeakDetection",
  "AutofillServerCommunication",
  "Translate",
];

export const chromiumFlags = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--password-store=basic",
  `--disable-features=${disabledFeatures.join(",")}`,
];
