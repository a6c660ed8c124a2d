import type { RunnerAvailability } from "../../api/runner";
import type { PillIntent } from "../../frame/shared/pill";

export interface CodeRunnerText {
  description: string;
  pill: string;
  intent: PillIntent;
}

const previews = "HTML previews run in the window and need no sandbox.";

function engineDescription(engine: string): string {
  if (engine === "docker") return `Server-side code runs in Docker containers. ${previews}`;
  if (engine === "bubblewrap") {
    return `Server-side code runs in a bubblewrap sandbox, for the languages installed on this machine. ${previews}`;
  }
  return `Server-side code runs in the ${engine} sandbox. ${previews}`;
}

/**
 * The Code runner row from the backend's answer: the engine that will run
 * code, or what is missing when none can. `failure` is the message of a
 * status request that did not complete.
 */
export function codeRunnerText(availability: RunnerAvailability | undefined, failure?: string): CodeRunnerText {
  if (availability === undefined) {
    if (failure !== undefined) {
      return {
        description: `Could not learn which sandbox runs code: ${failure || "The request did not complete."}`,
        pill: "Unknown",
        intent: "warn",
      };
    }
    return { description: "Checking which sandbox can run code.", pill: "Checking", intent: "neutral" };
  }
  if (availability.available !== true) {
    const reason = typeof availability.reason === "string" ? availability.reason.trim() : "";
    return {
      description: `No sandbox can run code here${reason ? `: ${reason}` : "."} ${previews}`,
      pill: "Unavailable",
      intent: "warn",
    };
  }
  const engine = typeof availability.engine === "string" ? availability.engine.trim() : "";
  if (engine === "")
    return { description: `Server-side code runs in a sandbox. ${previews}`, pill: "Ready", intent: "ok" };
  return { description: engineDescription(engine), pill: engine === "docker" ? "Docker" : engine, intent: "ok" };
}
