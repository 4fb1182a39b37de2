#!/usr/bin/env python3
"""Writes a deterministic plain-text book of a given size for the benchmarks.

    genbook.py OUT [MEGABYTES] [--cyrillic]

Words from a fixed vocabulary make sentences with commas, semicolons and full stops;
sentences make paragraphs. Some paragraphs are one long line, others are wrapped at about
70 columns; chapters alternate CR LF and LF line ends, and paragraphs are separated by an
empty line. The same arguments always give the same bytes. With --cyrillic the words are
Russian and the book is UTF-8 (about two bytes a letter).
"""
import random
import sys

WORDS = (
    "the of and to a in that it was he his i with as for had you not be her on at by "
    "which have or from this him but all she they were my are me one their so an said "
    "them we who would been will no when there if more out up into do any your what has "
    "man could other than our some very time upon about may its only now like little "
    "then can should made did us such great before must two these see know over much "
    "down after first good men own never most old shall day where those came come well "
    "long through way even back many life think being without under again same might "
    "house thought nothing another something everything whatever extraordinary "
    "circumstances notwithstanding nevertheless understanding conversation "
    "Elizabeth Darcy Bennet Pemberton Netherfield Longbourn"
).split()

CYRILLIC = (
    "и в не на я что он с как а то это все она так его но да ты к у же вы за бы по "
    "только ее мне было вот от меня еще нет о из ему теперь когда даже ну вдруг ли если "
    "уже или ни быть был него до вас нибудь опять уж вам ведь там потом себя ничего ей "
    "может они тут где есть надо ней для мы тебя их чем была сам чтоб без будто чего раз "
    "тоже себе под будет ж тогда кто этот того потому этого какой совсем ним здесь этом "
    "один почти мой тем чтобы нее сейчас были куда зачем всех никогда можно при наконец "
    "два об другой хоть после над больше тот через эти нас про всего них какая много "
    "разве три эту моя впрочем хорошо свою этой перед иногда лучше чуть том нельзя такой "
    "им более всегда конечно всю между обстоятельства впоследствии разговаривали "
    "Елизавета Дарси Беннет Пемберли Незерфилд Лонгборн"
).split()


def paragraph(rng, out, vocabulary=WORDS, longletter="x"):
    sentences = []
    for _ in range(rng.randint(2, 9)):
        n = rng.randint(4, 22)
        words = [rng.choice(vocabulary) for _ in range(n)]
        words[0] = words[0].capitalize()
        for k in range(1, n - 1):
            r = rng.random()
            if r < 0.08:
                words[k] += ","
            elif r < 0.095:
                words[k] += ";"
        if rng.random() < 0.002:
            # Now and then a token longer than any width, cut hard.
            words.append(longletter * rng.randint(60, 260))
        sentences.append(" ".join(words) + rng.choice((".", ".", ".", "?", "!")))
    return " ".join(sentences)


def wrap(text, columns):
    lines, line = [], ""
    for word in text.split(" "):
        if line and len(line) + 1 + len(word) > columns:
            lines.append(line)
            line = word
        else:
            line = word if not line else line + " " + word
    lines.append(line)
    return lines


def main():
    args = [a for a in sys.argv[1:] if a != "--cyrillic"]
    cyrillic = len(args) < len(sys.argv) - 1
    out = args[0]
    size = int(float(args[1] if len(args) > 1 else 50) * 1024 * 1024)
    words, longletter, encoding = (
        (CYRILLIC, "ж", "utf-8") if cyrillic else (WORDS, "x", "ascii"))
    rng = random.Random(20261220)
    written = 0
    chapter = 0
    with open(out, "wb") as f:
        while written < size:
            chapter += 1
            eol = "\r\n" if chapter % 2 else "\n"
            parts = ["CHAPTER %d%s%s" % (chapter, eol, eol)]
            for _ in range(rng.randint(20, 60)):
                text = paragraph(rng, parts, words, longletter)
                if rng.random() < 0.5:
                    parts.append(eol.join(wrap(text, rng.randint(60, 78))))
                else:
                    parts.append(text)
                parts.append(eol + eol)
            chunk = "".join(parts).encode(encoding)
            if len(chunk) >= size - written:
                # The last chapter, cut at the size (never inside a letter).
                chunk = chunk[: size - written].decode(encoding, "ignore").encode(encoding)
                f.write(chunk)
                break
            f.write(chunk)
            written += len(chunk)


if __name__ == "__main__":
    main()
