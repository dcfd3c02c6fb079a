/*
 * Builds a CP1251 text that depends on nothing but its byte count and seed. The word list is
 * encoded and split at its spaces, then a loop appends paragraphs of random sentences until the
 * text is long enough, ends each with CR and cuts the result to size. One generator passes by
 * reference through all the steps, so adding, dropping or moving a single draw changes the text
 * that follows. The byte count decides just where the loop stops, so a shorter text is a prefix of
 * a longer one from the same seed.
 */
#include "tests/support/russian_prose.h"

#include <string>
#include <string_view>

#include "common/cp1251.h"

namespace vexo::test {
namespace {

// Roughly in order of frequency; earlier words are drawn more often.
constexpr std::string_view kWords =
    "и в не на я он что с а как это она по но они к у мы же из за вы так от его то все было "
    "бы о ее мне только еще был уже когда сказал нет да ты если или даже вот себя "
    "ничего потом очень здесь там теперь тут время человек жизнь день глаза рука дом слово "
    "место лицо друг сторона голова дело раз ночь дверь земля город отец мать вода работа "
    "дорога окно минута голос вопрос утро вечер лес поле небо солнце ветер снег дождь река "
    "стол комната улица деревня машина письмо книга мысль сила правда история ответ взгляд "
    "мир сердце душа любовь война память смерть начало конец сон берег море гора камень "
    "может знал видел думал шел стоял сидел говорил смотрел ответил спросил хотел знает "
    "будет надо нужно можно стал стала стали пошел пришел вышел вернулся понял увидел "
    "услышал почувствовал подумал решил взял открыл закрыл остановился улыбнулся молчал "
    "ждал жил любил помнил забыл начал кончил читал писал бежал лежал спал встал сел "
    "большой маленький старый новый молодой хороший плохой длинный короткий высокий "
    "низкий темный светлый белый черный красный тихий громкий тяжелый легкий холодный "
    "теплый последний первый другой каждый весь сам свой наш ваш этот тот такой какой "
    "который один два три сто много мало долго быстро медленно тихо громко снова опять "
    "вдруг сразу всегда никогда иногда почти совсем просто вместе потому поэтому чтобы "
    "хотя пока будто словно где куда откуда зачем почему сегодня вчера завтра давно скоро "
    "над под перед между через после около возле против без для про при до "
    "старик девушка мальчик женщина мужчина солдат доктор учитель хозяин гость сосед "
    "брат сестра сын дочь жена муж бабушка дедушка ребенок народ люди лошадь собака "
    "огонь свет тень звук запах цвет край дым хлеб чай вино сад двор крыльцо забор тропа";

struct Random {
  std::uint64_t state;
  std::uint64_t next() {  // splitmix64: the same sequence on every platform and library
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // `bound` must not be zero, since the remainder divides by it; below(14) gives 0 to 13.
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
  bool chance(std::size_t percent) { return below(100) < percent; }
};

// Encoding comes before splitting, so each letter is one byte and a capital can be made by
// changing word[0] alone. The last word has no space behind it: it ends at the text's size, and
// `start` then passes that size and stops the loop.
std::vector<std::string> wordList() {
  std::vector<std::string> words;
  const std::string all = common::encodeCp1251(kWords).value();
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find(' ', start);
    if (end == std::string::npos) end = all.size();
    words.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Zipf-like: the minimum of two uniform draws favours the front of the list.
const std::string& pickWord(const std::vector<std::string>& words, Random& random) {
  // With four words, the first would be picked in 7 of 16 cases and the last in 1 of 16.
  const std::size_t a = random.below(words.size());
  const std::size_t b = random.below(words.size());
  return words[a < b ? a : b];
}

void appendSentence(std::string& text, const std::vector<std::string>& words, Random& random) {
  const std::size_t wordCount = 3 + random.below(14);
  for (std::size_t w = 0; w < wordCount; ++w) {
    std::string word = pickWord(words, random);
    // In CP1251 the letters а to я are 0xE0 to 0xFF and their capitals lie 0x20 lower: 0xE2 (в)
    // becomes 0xC2 (В). Without the unsigned cast these bytes would compare as negative where char
    // is signed.
    if (w == 0 && static_cast<unsigned char>(word[0]) >= 0xE0) {
      word[0] = static_cast<char>(static_cast<unsigned char>(word[0]) - 0x20);
    }
    text += word;
    // Leaving here keeps a comma or space from coming before the closing stop.
    if (w + 1 == wordCount) break;
    if (w > 0 && random.chance(12)) text += ',';
    text += ' ';
  }
  text += random.chance(8) ? "..." : ".";
}

}  // namespace

std::vector<std::uint8_t> generateRussianProse(std::size_t byteCount, std::uint64_t seed) {
  const std::vector<std::string> words = wordList();
  Random random{seed};
  std::string text;
  text.reserve(byteCount + 1024);
  while (text.size() < byteCount) {
    const bool dialogue = random.chance(20);
    if (dialogue) text += "- ";
    const std::size_t sentences = dialogue ? 1 + random.below(2) : 2 + random.below(6);
    for (std::size_t s = 0; s < sentences; ++s) {
      if (s > 0) text += ' ';
      appendSentence(text, words, random);
    }
    text += '\r';
  }
  // The loop can overshoot, so this cut may fall inside a word and drop the last CR.
  text.resize(byteCount);
  return {text.begin(), text.end()};
}

}  // namespace vexo::test
