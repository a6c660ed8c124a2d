#include "store/symbol_words.h"

#include "store/database.h"
#include "store/store_error.h"

#include <cstdio>
#include <set>
#include <vector>

#include <sqlite3.h>

namespace kavri::store {
namespace {

// The word index's tokenizer, made once per connection with the options of
// the message index.
class WordTokenizer {
public:
  explicit WordTokenizer(sqlite3* handle) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK) {
      throw StoreError(SQLITE_ERROR, "This SQLite has no full-text search (FTS5).");
    }
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    void* context = nullptr;
    if (api == nullptr || api->xFindTokenizer(api, "unicode61", &context, &m_methods) != SQLITE_OK) {
      throw StoreError(SQLITE_ERROR, "The full-text tokenizer unicode61 is missing.");
    }
    const char* options[] = {"remove_diacritics", "2"};
    if (m_methods.xCreate(context, options, 2, &m_tokenizer) != SQLITE_OK) {
      throw StoreError(SQLITE_ERROR, "The full-text tokenizer unicode61 could not be made.");
    }
  }
  ~WordTokenizer() { m_methods.xDelete(m_tokenizer); }
  WordTokenizer(const WordTokenizer&) = delete;
  WordTokenizer& operator=(const WordTokenizer&) = delete;

  // Which bytes of `text` belong to words.
  std::vector<bool> word_bytes(std::string_view text) {
    std::vector<bool> in_word(text.size(), false);
    m_methods.xTokenize(m_tokenizer, &in_word, FTS5_TOKENIZE_DOCUMENT, text.data(),
                        static_cast<int>(text.size()), &mark_word);
    return in_word;
  }

private:
  static int mark_word(void* context, int, const char*, int, int start, int end) {
    auto& in_word = *static_cast<std::vector<bool>*>(context);
    for (int position = start; position < end && position < static_cast<int>(in_word.size()); ++position) {
      in_word[static_cast<std::size_t>(position)] = true;
    }
    return SQLITE_OK;
  }

  fts5_tokenizer m_methods{};
  Fts5Tokenizer* m_tokenizer = nullptr;
};

// The code point starting at `position`, and its length in bytes. Bytes that
// are not valid UTF-8 count as one character each, named by the byte.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t position) {
  const auto lead = static_cast<unsigned char>(text[position]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1 || position + length > text.size()) {
    return {lead, 1};
  }
  char32_t code_point = lead & (0x7F >> length);
  for (std::size_t offset = 1; offset < length; ++offset) {
    const auto byte = static_cast<unsigned char>(text[position + offset]);
    if ((byte & 0xC0) != 0x80) {
      return {lead, 1};
    }
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return {code_point, length};
}

SymbolReading read_with(WordTokenizer& tokenizer, std::string_view text) {
  SymbolReading reading;
  const std::vector<bool> in_word = tokenizer.word_bytes(text);
  std::set<char32_t> symbols;
  for (std::size_t position = 0; position < text.size();) {
    const auto [code_point, length] = code_point_at(text, position);
    if (in_word[position]) {
      reading.has_words = true;
    } else if (code_point > 0x20 && code_point != 0x7F) {
      symbols.insert(code_point);
    }
    position += length;
  }
  for (char32_t symbol : symbols) {
    char word[16];
    std::snprintf(word, sizeof word, "s%02x", static_cast<unsigned>(symbol));
    reading.symbol_words += reading.symbol_words.empty() ? word : std::string(" ") + word;
  }
  return reading;
}

std::string_view text_argument(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return text == nullptr ? std::string_view() : std::string_view(text, sqlite3_value_bytes(value));
}

void symbol_words_function(sqlite3_context* context, int, sqlite3_value** arguments) {
  auto& tokenizer = *static_cast<WordTokenizer*>(sqlite3_user_data(context));
  const std::string words = read_with(tokenizer, text_argument(arguments[0])).symbol_words;
  sqlite3_result_text(context, words.c_str(), static_cast<int>(words.size()), SQLITE_TRANSIENT);
}

void has_index_words_function(sqlite3_context* context, int, sqlite3_value** arguments) {
  auto& tokenizer = *static_cast<WordTokenizer*>(sqlite3_user_data(context));
  sqlite3_result_int(context, read_with(tokenizer, text_argument(arguments[0])).has_words ? 1 : 0);
}

void register_function(sqlite3* handle, const char* name,
                       void (*function)(sqlite3_context*, int, sqlite3_value**), void (*destroy)(void*)) {
  auto* tokenizer = new WordTokenizer(handle);
  const int result =
      sqlite3_create_function_v2(handle, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                 tokenizer, function, nullptr, nullptr, destroy);
  if (result != SQLITE_OK) {
    throw StoreError(result, std::string("Registering the SQL function ") + name + " failed.");
  }
}

void delete_tokenizer(void* tokenizer) { delete static_cast<WordTokenizer*>(tokenizer); }

} // namespace

void register_symbol_word_functions(sqlite3* handle) {
  register_function(handle, "symbol_words", &symbol_words_function, &delete_tokenizer);
  register_function(handle, "has_index_words", &has_index_words_function, &delete_tokenizer);
}

SymbolReading read_symbols(Connection& connection, std::string_view text) {
  auto statement = connection.prepare("SELECT has_index_words(?1), symbol_words(?1)");
  statement.bind(1, text);
  statement.step();
  return {statement.integer(0) != 0, statement.text(1)};
}

} // namespace kavri::store
