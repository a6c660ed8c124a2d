import { useUiStateStore } from "../frame/store/ui-state-store";
import { ThemeRows } from "./appearance/theme-rows";
import { ChoiceButtons } from "./shared/choice-buttons";
import { SettingsRow } from "./shared/settings-row";

const onOffOptions = [
  { value: true, label: "On" },
  { value: false, label: "Off" },
];

export function GeneralSection() {
  const autoCompactLongChats = useUiStateStore((state) => state.autoCompactLongChats);
  const setAutoCompactLongChats = useUiStateStore((state) => state.setAutoCompactLongChats);
  return (
    <>
      <ThemeRows />
      <SettingsRow
        label="Auto compact long chats"
        description="Kavri Vude trims old thread context automatically using the effective context window detected from Ollama."
        control={
          <ChoiceButtons
            label="Auto compact long chats"
            choices={onOffOptions}
            value={autoCompactLongChats}
            onChoose={setAutoCompactLongChats}
          />
        }
      />
    </>
  );
}
