#include "bridge/app_model_values.h"

CleanPlanValue CleanPlanValue::from(const velmora::cleaner::Plan& plan, const velmora::Words& words) {
    CleanPlanValue out;
    for (const velmora::cleaner::PlanGroup& g : plan.groups)
        out.groups.push_back(PlanGroupValue{
            QString::fromLatin1(g.family->id),
            QString::fromLatin1(g.family->symbol),
            QString::fromStdString(g.title()),
            QString::fromStdString(g.line()),
            static_cast<double>(g.bytes),
            g.count(),
            QString::fromStdString(g.amount()),
        });
    for (const velmora::cleaner::RiskyCategory& r : plan.risky)
        out.risky.push_back(RiskyCategoryValue{QString::fromStdString(r.id), displayText(r.line())});
    out.needsAcknowledgement = plan.needsAcknowledgement();
    out.riskyHeading = QString::fromUtf8(words.hardToUndo);
    return out;
}

CleanResultValue CleanResultValue::from(const velmora::CleanResult& result) {
    CleanResultValue out;
    out.removedBytes = static_cast<double>(result.removedBytes);
    out.trashedBytes = static_cast<double>(result.trashedBytes);
    out.simulatorsReset = result.simulatorsReset;
    out.emulatorsReset = result.emulatorsReset;
    out.emptiedTrash = result.emptiedTrash;
    out.failures.reserve(static_cast<qsizetype>(result.failures.size()));
    for (const std::string& f : result.failures) out.failures << displayText(f);
    return out;
}
