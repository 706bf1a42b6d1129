#!/usr/bin/env python3
# Usage: tools/replay/foot_drift.py OUT  (dumps wNN.json while walking straight, rNN.json while running,
# one per frame at 60 Hz, as written by a replay with SkinnedCharacter=1)
# Foot drift per ground contact: contact = the foot within 1 cm of its lowest height while it moves
# slower than the body (back relative to it, the stance phase); drift = the widest horizontal
# spread of its world positions over the run of such frames.
import json,math,sys
out=sys.argv[1]
for prefix,rng in (('w',range(60,130)),('r',range(160,200))):
    feet={}; body={}
    for f in rng:
        p=json.load(open(f'{out}/{prefix}{f}.json'))['player']
        body[f]=math.hypot(p['velocity'][0],p['velocity'][2])/60
        for ft in p['feet']: feet.setdefault(ft['name'],[]).append((f,ft['position']))
    worst=0
    for name,seq in feet.items():
        lo=min(pos[1] for _,pos in seq)
        runs=[];cur=[]
        for i in range(1,len(seq)):
            f,b=seq[i];a=seq[i-1][1]
            v=math.hypot(a[0]-b[0],a[2]-b[2])
            if b[1]-lo<=0.01 and v<body[f]: cur.append(b if cur else a); cur.append(b)
            elif cur: runs.append(cur); cur=[]
        if cur: runs.append(cur)
        d=[round(100*max(math.hypot(x[0]-y[0],x[2]-y[2]) for x in r for y in r),2) for r in runs]
        worst=max([worst]+d)
        print(prefix,name,'contacts:',len(d),'drift cm:',d)
    print(prefix,'worst drift cm',worst)
