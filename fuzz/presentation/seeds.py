#!/usr/bin/env python3
"""Writes the seed corpus of the presentation_reader fuzz target: presentation
documents with model scenes, written here by hand (the full one by
tests/data/presentation_document.py), whole, cut short and bent."""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', '..', 'tests', 'data'))
import presentation_document as pd  # noqa: E402

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'corpus', 'presentation_reader')
os.makedirs(out, exist_ok=True)


def wrapped(scene, attributes=''):
    return ('<ContentPresentation version="1.0"><Presentations><Presentation id="p"><Views><View id="v"><Nodes>'
            '<ModelViewNode id="m"%s><ModelScene>%s</ModelScene></ModelViewNode></Nodes></View></Views>'
            '</Presentation></Presentations></ContentPresentation>' % (attributes, scene))


full = pd.document('Full')
seeds = {
    'full.xml': full,
    'full_cut_short.xml': full[:len(full) // 2],
    'scene_every_kind.xml': wrapped(
        '<Camera positionX="1" projectionType="Perspective" smoothTransition="true"/>'
        '<InstanceAttributes id="A"><Color mask="300" gloss="1" index="2"><Channels>'
        '<Channel type="diffuse" red="1" green="0" blue="0" name="n"/><Channel type="bump" name="b"/>'
        '</Channels><UserAttributes x:a="1"/></Color><Visibility mask="16777216" value="-1"/>'
        '<ModellingMatrix elements="1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"/><InstanceVisibility state="on"/>'
        '<AttributeLock type="Color"/></InstanceAttributes><DisplayMode mode="Shaded"/>'
        '<CuttingPlane count="1"><Planes><Plane a="1" b="2" c="3" d="4"/></Planes></CuttingPlane>'
        '<Visibility mask="1" value="1"/>', ' xmlns:x="urn:x" resetFlags="3"'),
    'scene_interrupted.xml': wrapped(
        '<InstanceAttributes id="A"><Color/></InstanceAttributes><Camera positionX="2"/><Color/>'
        '<InstanceAttributes/><InstanceAttributes id="B"/><CuttingPlane/><TextureMatrix elements="1 2"/>'),
    'scene_nested_changes.xml': wrapped(
        '<InstanceAttributes id="A"><Color><Visibility mask="1" value="1"><Channel type="diffuse" name="x"/>'
        '</Visibility><CuttingPlane count="-3"/></Color><CuttingPlane count="2"><Plane a="1"/><Plane a="2"/>'
        '<Plane a="3"/></CuttingPlane><CuttingPlane count="0"/><UserAttributes x:b="2"/></InstanceAttributes>'),
    'duplicate_ids.xml':
        '<ContentPresentation xmlns:z="urn:z" xmlns:a="urn:a"><Presentations>'
        '<Presentation id="p"><Views><View id="v"><Nodes><Node id="n"/><Node id="n"/></Nodes></View>'
        '<View id="v"><Nodes><ReferenceNode id="r"><Nodes><Node id="n"/></Nodes></ReferenceNode></Nodes></View>'
        '</Views></Presentation><Presentation id="p"><Views><View id="w"/></Views></Presentation>'
        '<Presentation/></Presentations></ContentPresentation>',
    'deep_nodes.xml':
        '<ContentPresentation><Presentations><Presentation id="p"><Views><View id="v">' +
        '<Nodes><Node id="d">' * 300 + '</Node></Nodes>' * 300 + '</View></Views></Presentation></Presentations>'
        '</ContentPresentation>',
    'misplaced.xml':
        '<Other><Presentations><View id="v"/><Presentation id="p"><Views><Other><Node id="n"/>'
        '<PropertyReference id="r"/></Other><View id="v2"><PropertyReferences><PropertyReference id="r">'
        '<PropertyReference id="r2"/></PropertyReference></PropertyReferences><Nodes><ModelViewNode id="m">'
        '<PropertyReferenceURIs><PropertyReferenceURI propertyReferenceID="r" uri="u"/>'
        '<PropertyReferenceURI uri="x"/></PropertyReferenceURIs><Color/></ModelViewNode></Nodes></View></Views>'
        '</Presentation></Presentations></Other>',
}
for name, text in seeds.items():
    with open(os.path.join(out, name), 'w', encoding='utf-8') as f:
        f.write(text)
