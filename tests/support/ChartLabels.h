#pragma once
// The texts a chart shows now (axis labels and titles), each with its box in the viewport's
// pixels, read from the chart's scene as drawn.
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QRect>
#include <QString>
#include <QtCharts/QChartView>
#include <vector>

struct ShownText {
    QString Text;
    QRect Box;
};

inline std::vector<ShownText> ShownTexts(const QChartView* view) {
    std::vector<ShownText> shown;
    for (QGraphicsItem* item : view->scene()->items()) {
        const auto* text = qgraphicsitem_cast<const QGraphicsTextItem*>(item);
        if (!text || !text->isVisible() || text->toPlainText().isEmpty()) continue;
        shown.push_back(
            {text->toPlainText(), view->mapFromScene(text->sceneBoundingRect()).boundingRect()});
    }
    return shown;
}
