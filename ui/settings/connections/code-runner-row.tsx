import { useQuery } from "@tanstack/react-query";
import { runnerStatusQuery } from "../../api/runner";
import { Pill } from "../../frame/shared/pill";
import { SettingsRow } from "../shared/settings-row";
import { codeRunnerText } from "./code-runner-text";

/** Which engine runs code, as the backend finds it when the section opens. */
export function CodeRunnerRow() {
  // Probing Docker can take seconds; one answer per visit is enough here.
  const status = useQuery({ ...runnerStatusQuery(), staleTime: 30_000, retry: 1, refetchOnWindowFocus: false });
  const text = codeRunnerText(status.data, status.isError ? status.error.message : undefined);
  return (
    <SettingsRow
      label="Code runner"
      description={text.description}
      control={<Pill intent={text.intent}>{text.pill}</Pill>}
    />
  );
}
