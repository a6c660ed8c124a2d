import { AxeBuilder } from "@axe-core/playwright";
import type { Page } from "playwright-core";

// Serious and critical findings block a person; minor and moderate ones are
// left to review, so the journeys fail only on the former.
const blockingImpacts = new Set(["serious", "critical"]);

/** One blocking finding, written so a failure names the rule, the place and the elements. */
export interface AccessibilityFinding {
  place: string;
  rule: string;
  impact: string;
  help: string;
  targets: string[];
  summary: string;
}

/**
 * Runs axe over what `page` shows now, or only over `within` (a selector) when
 * the rest was checked already, and keeps the serious and critical findings,
 * labelled with `place`.
 */
export async function blockingFindings(page: Page, place: string, within?: string): Promise<AccessibilityFinding[]> {
  // Axe runs inside the page itself: the default way opens a blank page for every
  // check to merge frames' results, which costs seconds and the page has no
  // cross-origin frames to merge. Only violations come back, the part we read.
  const builder = new AxeBuilder({ page }).setLegacyMode().options({ resultTypes: ["violations"] });
  if (within) builder.include(within);
  const results = await builder.analyze();
  return results.violations
    .filter((violation) => blockingImpacts.has(violation.impact ?? ""))
    .map((violation) => ({
      place,
      rule: violation.id,
      impact: violation.impact ?? "",
      help: violation.help,
      targets: violation.nodes.map((node) => node.target.join(" ")),
      summary: violation.nodes[0]?.failureSummary ?? "",
    }));
}
