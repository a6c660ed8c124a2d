import type { ReactElement, ReactNode } from "react";
import ReactMarkdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { CodeBlock } from "./code-block";
import { languageOfClassName } from "./language-labels";
import "./markdown-renderer.css";

function codeText(children: ReactNode): string {
  const text = Array.isArray(children) ? children.join("") : String(children ?? "");
  return text.endsWith("\n") ? text.slice(0, -1) : text;
}

const components: Components = {
  // A followed link must never replace the interface itself; it opens beside it.
  a: ({ href, children }) =>
    href ? (
      <a href={href} target="_blank" rel="noopener noreferrer">
        {children}
      </a>
    ) : (
      <a>{children}</a>
    ),
  // The code block or the inline code stands in place of Markdown's wrapper.
  pre: ({ children }) => <>{children}</>,
  code: ({ className, children }) => {
    const language = languageOfClassName(className);
    if (!language) return <code className="inline-code">{children}</code>;
    return <CodeBlock code={codeText(children)} language={language} />;
  },
};

const remarkPlugins = [remarkGfm];

// Parsed messages by content: a chat opened again, or a card drawn again
// after it left the page, is not parsed a second time. The oldest entries
// give way first; the bounds are well above what one long chat needs.
const parsedLimit = 4000;
const parsedCharacterLimit = 4_000_000;
const parsed = new Map<string, ReactElement>();
let parsedCharacters = 0;

function parsedMarkdown(content: string): ReactElement {
  const known = parsed.get(content);
  if (known) {
    parsed.delete(content);
    parsed.set(content, known);
    return known;
  }
  const element = ReactMarkdown({ children: content, remarkPlugins, components });
  parsed.set(content, element);
  parsedCharacters += content.length;
  while (parsed.size > parsedLimit || (parsedCharacters > parsedCharacterLimit && parsed.size > 1)) {
    const oldest = parsed.keys().next().value as string;
    parsed.delete(oldest);
    parsedCharacters -= oldest.length;
  }
  return element;
}

/**
 * Raw HTML stays literal text (no HTML plugin is loaded), and the default URL
 * transform keeps only relative addresses and http(s), irc(s), mailto, xmpp.
 */
export default function MarkdownRenderer({ content }: { content: string }) {
  return <div className="vude-markdown">{parsedMarkdown(content)}</div>;
}
