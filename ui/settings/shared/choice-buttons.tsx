import "./choice-buttons.css";

export interface Choice<Value> {
  value: Value;
  label: string;
}

export interface ChoiceButtonsProps<Value> {
  label: string;
  choices: readonly Choice<Value>[];
  value: Value;
  onChoose: (value: Value) => void;
}

/** Adjacent buttons, the one matching the current value active; choosing writes at once. */
export function ChoiceButtons<Value>({ label, choices, value, onChoose }: ChoiceButtonsProps<Value>) {
  return (
    <div className="kavri-choice-buttons" role="group" aria-label={label}>
      {choices.map((choice) => (
        <button
          key={choice.label}
          type="button"
          className="kavri-choice"
          aria-pressed={Object.is(choice.value, value)}
          onClick={() => onChoose(choice.value)}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}
