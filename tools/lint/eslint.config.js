// Lint rules of the user interface, the end-to-end suites and the benchmarks' scripts.
// Run by scripts/lint from the repository's root.
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import layers from "./rules/layers.js";

export default tseslint.config(
  { ignores: ["**/node_modules/**", "dist/**", "build/**", "build-*/**", "tools/**", ".e2e-tmp/**"] },
  {
    files: ["ui/**/*.{ts,tsx}", "e2e/**/*.ts", "bench/**/*.{ts,tsx}", "vite.config.ts"],
    extends: [tseslint.configs.recommended],
    plugins: { "react-hooks": reactHooks, tessaray: { rules: { layers } } },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "warn",
      "tessaray/layers": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none" }],
    },
  },
);
