export declare const CLIENT_ID: string;
export declare const REDIRECT_URIS: string[];
export declare function startProvider(): Promise<{ issuer: string; close: () => Promise<void> }>;
