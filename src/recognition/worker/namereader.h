#pragma once

#include "video/quad.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace hl::recognition {

class OnnxModel;
using video::Quad;

// Reads the name line of a card with a pretrained text line recognizer (PaddleOCR's PP-OCRv4
// line model: input [1, 3, 48, W] in B, G, R planes scaled to -1..1; output [1, T, classes] with
// class 0 the blank, class k line k of the character list and the last class a space). It needs
// no training on cards: it reads printed names, so it names real cards the card index has never
// seen. Not thread-safe; one reader per worker thread.
class NameReader {
public:
    // The part of the straightened card (0..1 across and down, card upright) holding the name bar,
    // with a little margin: the title sits about 4 to 10 % down a printed card.
    static constexpr double kBandLeft = 0.045;
    static constexpr double kBandRight = 0.955;
    static constexpr double kBandTop = 0.035;
    static constexpr double kBandBottom = 0.11;
    static constexpr int kLineHeight = 48;
    // Recognizer steps (8 pixels of the line each) between the name and the mana cost: at least
    // kWideGap always, at least kCostGap when what follows reads like mana symbols.
    static constexpr int kWideGap = 6;
    static constexpr int kCostGap = 3;
    // An upright read this confident is taken without reading the card turned.
    static constexpr double kClearRead = 0.9;
    // How far (a share of the card's height) the band moves up or down when neither view gives a
    // usable read (kUsableRead, three letters or more).
    static constexpr double kBandShift = 0.03;
    static constexpr double kUsableRead = 0.75;
    // A blank step whose space probability reaches this reads as a space.
    static constexpr double kSpaceProbability = 0.2;
    // A card is 63 x 88 mm.
    static constexpr double kCardAspect = 63.0 / 88.0;

    // One read of one view of the band.
    struct Read {
        QString text; // trimmed, card-name characters only
        // Mean over the kept characters of the recognizer's probability for each, 0 for no text.
        double confidence = 0;
        bool turned = false;
    };

    ~NameReader();
    NameReader(const NameReader&) = delete;
    NameReader& operator=(const NameReader&) = delete;

    // `characters` is the character list, one entry a line (characterLines). The model's class
    // count must be the list's length plus two (the blank and the space).
    static std::variant<std::unique_ptr<NameReader>, QString> load(const QByteArray& onnx, const QStringList& characters);
    // The lines of a character list file (LF or CRLF; a last line without a line break counts).
    [[nodiscard]] static QStringList characterLines(const QByteArray& file);

    // The best read of the title of the card outlined by quadPx (pixels of the full-resolution
    // frame `rgb`; any corner order going round the card, first side a short side or not): the
    // upright view, unless it is clear (kClearRead, three letters or more) the turned one, and
    // unless the better of them is usable the band kBandShift higher and lower. Empty text when
    // nothing was read.
    [[nodiscard]] Read readTitle(const QImage& rgb, const Quad& quadPx) const;
    // One view: the card as outlined (corner 0 its top left after putting a short side first), or
    // turned upside down.
    // `shift` moves the band down by that share of the card's height (up when negative).
    [[nodiscard]] Read readView(const QImage& rgb, const Quad& quadPx, bool turned, double shift = 0) const;

    // The straightened name band as the recognizer sees it (kLineHeight high, RGB), for
    // inspection and tests.
    [[nodiscard]] static QImage titleBand(const QImage& rgb, const Quad& quadPx, bool turned, double shift = 0);
    [[nodiscard]] static int bandWidth();

    // Greedy decoding of recognizer scores ([steps x classes], row-major; probabilities or logits,
    // softmax is applied when a row does not sum to 1): best class per step, repeats and blanks
    // dropped. Exposed for tests.
    [[nodiscard]] static Read decode(std::span<const float> scores, int steps, int classes, const QStringList& characters);

private:
    NameReader(std::unique_ptr<OnnxModel> model, QStringList characters);
    // The recognizer's scores for a band (a blank line when `band` is not kLineHeight high and
    // bandWidth() wide), or its error.
    [[nodiscard]] std::variant<std::vector<float>, QString> scores(const QImage& band) const;

    std::unique_ptr<OnnxModel> m_model;
    QStringList m_characters; // index k - 1 for class k, the space last
};

} // namespace hl::recognition
