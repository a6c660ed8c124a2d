import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

// Placeholder entry until the frame lands; it keeps the build and the shell's
// embedded page working from the first commit.
function Placeholder() {
  return <main style={{ padding: 32, fontFamily: "sans-serif" }}>Kavri Vude</main>;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Placeholder />
  </StrictMode>,
);
