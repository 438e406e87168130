import { configure } from "@testing-library/react";

// findBy… and waitFor give up after one second by default; a busy machine (the C++ suites run
// beside these) can take longer than that to render a lazy chunk, so wait up to five.
configure({ asyncUtilTimeout: 5_000 });
