import { PrismLight as SyntaxHighlighter } from "react-syntax-highlighter";
import oneDark from "react-syntax-highlighter/dist/esm/styles/prism/one-dark";
import { registeredLanguage } from "./grammars";

const blockStyle = {
  background: "transparent",
  margin: 0,
  padding: "14px 16px",
};

/** The highlighter and its grammars: the heavy part of a code block, loaded on first need. */
export default function HighlightedCode({ code, language }: { code: string; language: string }) {
  return (
    <SyntaxHighlighter
      language={registeredLanguage(language) ?? "text"}
      style={oneDark}
      customStyle={blockStyle}
      wrapLongLines
      PreTag="div"
      codeTagProps={{ className: "code-block-code" }}
    >
      {code}
    </SyntaxHighlighter>
  );
}
