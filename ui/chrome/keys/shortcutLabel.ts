// How a keyboard shortcut is written for the platform the web view reports.

/** True on a Mac: the web view's platform string names it. */
export function isMacPlatform(platform: string = navigator.platform): boolean {
  return /mac/i.test(platform);
}

/** "⌘K" on a Mac, "Ctrl K" elsewhere. */
export function shortcutLabel(letter: string, platform?: string): string {
  const key = letter.toUpperCase();
  return isMacPlatform(platform) ? `⌘${key}` : `Ctrl ${key}`;
}
