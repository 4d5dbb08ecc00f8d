#include "host/document/QvSection.h"

#include "kvx/package/Section.h"

using KVXCore::KVXString;

QvSection::QvSection(const KVXString& sectionType) : KVXAppSection(sectionType), _invalidations(0) {}

HRESULT QvSection::getTitle(KVXString* title)
{
    if (!title)
        return E_POINTER;
    if (!toolkitSection())
        return E_FAIL;
    *title = toolkitSection()->title();
    return S_OK;
}

HRESULT QvSection::getPlotOrder(double* plotOrder)
{
    if (!plotOrder)
        return E_POINTER;
    if (!toolkitSection())
        return E_FAIL;
    *plotOrder = toolkitSection()->plotOrder();
    return S_OK;
}

HRESULT QvSection::setTitle(const KVXString& title)
{
    if (!toolkitSection())
        return E_FAIL;
    toolkitSection()->setTitle(title);
    return S_OK;
}

HRESULT QvSection::setPlotOrder(double plotOrder)
{
    if (!toolkitSection())
        return E_FAIL;
    toolkitSection()->setPlotOrder(plotOrder);
    return S_OK;
}

void QvSection::name(KVXString& name) const
{
    name = toolkitSection() ? toolkitSection()->name() : KVXString();
}
