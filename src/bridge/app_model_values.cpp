/*
 * Turns the engine's plan, clean result and usage map into the value types QML reads. A presenter
 * forms nearly all the sentences; the code here converts them to QString, widens byte counts to
 * double and keeps the order of the engine's lists. Each from() fills a fresh value from its
 * arguments and keeps no state between calls, so a changed record shows only after from() is
 * called again.
 */
#include "bridge/app_model_values.h"

#include <algorithm>
#include <string_view>

#include "model/format.h"
#include "model/text.h"
#include "scanner/conventions.h"

CleanPlanValue CleanPlanValue::from(const velmora::present::Plan& plan, const velmora::Words& words) {
    const velmora::present::Presenter presenter(words);
    CleanPlanValue out;
    // The braces fill PlanGroupValue by position, in the order its fields are declared. Several
    // neighbours are QString, so swapping two of them would still compile and show the wrong text.
    // Each group must have its family set, as the pointer is read without a check.
    for (const velmora::present::PlanGroup& g : plan.groups)
        out.groups.push_back(PlanGroupValue{
            QString::fromLatin1(g.family->id),
            QString::fromLatin1(g.family->symbol),
            QString::fromStdString(presenter.groupTitle(g)),
            QString::fromStdString(presenter.groupLine(g)),
            static_cast<double>(g.bytes),
            g.count(),
            QString::fromStdString(presenter.groupAmount(g)),
        });
    // The id passes through exactly, so it can still be matched to a category; only the line is
    // made printable.
    for (const velmora::present::RiskyCategory& r : plan.risky)
        out.risky.push_back(RiskyCategoryValue{QString::fromStdString(r.id), displayText(presenter.riskyLine(r))});
    out.needsAcknowledgement = plan.needsAcknowledgement();
    // Set even when risky is empty, so a heading does not mean there are rows under it.
    out.riskyHeading = QString::fromUtf8(words.hardToUndo);
    return out;
}

CleanResultValue CleanResultValue::from(const velmora::CleanResult& result,
                                        const velmora::present::Presenter& presenter) {
    CleanResultValue out;
    // QML numbers are doubles, which hold whole byte counts exactly up to 2^53, about 9 PB.
    out.removedBytes = static_cast<double>(result.removedBytes);
    out.trashedBytes = static_cast<double>(result.trashedBytes);
    out.simulatorsReset = result.simulatorsReset;
    out.emulatorsReset = result.emulatorsReset;
    out.emptiedTrash = result.emptiedTrash;
    out.failures.reserve(static_cast<qsizetype>(result.failures.size()));
    for (const std::string& f : result.failures) out.failures << displayText(f);
    const velmora::present::ResultText said = presenter.result(result);
    out.cleared = QString::fromStdString(said.cleared);
    out.movedToTrash = QString::fromStdString(said.movedToTrash);
    out.skipped = QString::fromStdString(said.skipped);
    return out;
}

MapSummaryValue MapSummaryValue::from(const velmora::UsageMap& map, const velmora::present::Presenter& presenter) {
    using velmora::present::Explanation;
    MapSummaryValue out;
    out.homeBytes = static_cast<double>(map.homeBytes);
    const velmora::present::MapCaption caption = presenter.mapCaption(map);
    out.caption = QString::fromStdString(caption.caption);
    // The view sets the space before the link.
    out.headerLead = QString::fromStdString(caption.headerLead).trimmed();
    out.headerLink = QString::fromStdString(caption.headerLink);
    out.headerEnd = QString::fromStdString(caption.headerEnd);
    // Captures nothing: its out is a list of its own, not the summary being built.
    const auto strings = [](const std::vector<std::string>& texts) {
        QStringList out;
        for (const std::string& text : texts) out << QString::fromStdString(text);
        return out;
    };
    // The divisor for every part's share, a double so that the division below keeps its fraction.
    const double outside = static_cast<double>(velmora::present::Presenter::outsideHome(map));
    for (const Explanation& e : presenter.explanations(map)) {
        ExplanationValue value;
        // There is no default: a kind without a case here would reach the views as an empty
        // string.
        switch (e.kind) {
            case Explanation::Kind::outside: value.kind = QStringLiteral("outside"); break;
            case Explanation::Kind::held: value.kind = QStringLiteral("held"); break;
            case Explanation::Kind::reserved: value.kind = QStringLiteral("reserved"); break;
            case Explanation::Kind::setAside: value.kind = QStringLiteral("setAside"); break;
            case Explanation::Kind::mounts: value.kind = QStringLiteral("mounts"); break;
            case Explanation::Kind::unreadable: value.kind = QStringLiteral("unreadable"); break;
        }
        value.title = QString::fromStdString(e.title);
        value.lines = strings(e.lines);
        value.paths = strings(e.paths);
        value.figure = QString::fromStdString(e.figure);
        value.opens = e.opens;
        value.status = QString::fromStdString(e.status);
        value.spoken = QString::fromStdString(e.spoken);
        value.spokenDetail = QString::fromStdString(e.spokenDetail);
        for (const velmora::present::OutsidePartText& part : e.parts) {
            // Filled by position too. The share of a 30 GB part in 120 GB outside is 0.25; a part
            // larger than the total is held at 1, and a total of zero or less gives 0 instead of a
            // division by zero.
            value.parts << OutsidePartValue{QString::fromStdString(part.id),
                                            QString::fromStdString(part.name),
                                            QString::fromStdString(part.figure),
                                            part.known,
                                            outside > 0 ? std::clamp(static_cast<double>(part.bytes) / outside, 0.0, 1.0) : 0.0,
                                            strings(part.places),
                                            strings(part.details),
                                            QString::fromStdString(part.command),
                                            shownWhole(QString::fromStdString(part.command)),
                                            QString::fromStdString(part.copySpoken),
                                            QString::fromStdString(part.spoken),
                                            QString::fromStdString(part.spokenDetail)};
        }
        // Appends a copy, so the parts must be complete by now.
        out.explanations << value;
    }
    return out;
}
